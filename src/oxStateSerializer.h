// Writes an assembly state as text: its sequences with their consensus, its
// assigned instances and, for every read, its instance and offset, with the
// read's placed bases, bases, edit and score when details are asked for.
#ifndef OX_STATE_SERIALIZER_H
#define OX_STATE_SERIALIZER_H

class oxState;

class oxStateSerializer {
public:
    // Creates or truncates path. With seqPath, the seqId of every read's
    // sequence (-1 when unassigned) is appended there too. Every line is
    // flushed as it is written; failures are reported and raised.
    static void dump(oxState* state, const char* path, bool withDetails, const char* seqPath);
};

#endif
