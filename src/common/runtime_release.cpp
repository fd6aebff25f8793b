// The module's own copy of the C++ runtime sets memory aside at load, for exceptions thrown when the heap is
// exhausted. Left alone, it would be lost each time that the host unloads the module.

namespace __gnu_cxx
{
void __freeres() noexcept;
}

namespace
{

struct RuntimeRelease
{
    ~RuntimeRelease() { __gnu_cxx::__freeres(); }
};

// Built before every ordinary static object and so destroyed after them, whatever the link order.
const RuntimeRelease g_runtimeRelease __attribute__((init_priority(101)));

} // namespace
