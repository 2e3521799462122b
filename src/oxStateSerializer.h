// Writes an assembly state as text: its sequences with their consensus, its
// assigned instances and, for every read, its instance and offset, with the
// read's placed bases, bases, edit and score when details are asked for.
#ifndef OX_STATE_SERIALIZER_H
#define OX_STATE_SERIALIZER_H

class oxState;

class oxStateSerializer {
public:
    // Creates or replaces path, whole: the lines are made in blocks on the
    // state's threads and written to a new file that replaces path once it
    // is complete (oxReplacementFile); a failed or killed dump leaves path
    // as it was. With seqPath, the seqId of every read's sequence (-1 when
    // unassigned) is appended there too. The dump's own errors are reported
    // and raised; a failed write raises oxWriteFailure.
    static void dump(oxState* state, const char* path, bool withDetails, const char* seqPath);
};

#endif
