// The schemas register themselves at load, and protobuf keeps them on the heap until it is told to let go.
// The module has its own copy of that library, so shutting it down affects nothing else in the process.
#include <google/protobuf/stubs/common.h>

namespace
{

struct ProtobufShutdown
{
    ~ProtobufShutdown() { google::protobuf::ShutdownProtobufLibrary(); }
};

// Built before every ordinary static object and so destroyed after them, whatever the link order. The thread
// storage, which the shutdown still uses, comes earlier yet (common/thread_storage.cpp).
const ProtobufShutdown g_protobufShutdown __attribute__((init_priority(102)));

} // namespace
