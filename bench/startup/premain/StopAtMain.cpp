// Preloaded into a program by the start-up benchmark: the program ends where its main would begin, so
// the run measures only the loading of the program and its libraries and their static initialisers.
#include <dlfcn.h>
#include <unistd.h>

namespace {

using TMain = int (*)(int, char**, char**);
using TStartMain = int (*)(TMain, int, char**, void (*)(), void (*)(), void (*)(), void*);

int StopHere(int, char**, char**) { _exit(0); }

}  // namespace

// The C library calls main through this entry, after the executable's own static initialisers.
extern "C" int __libc_start_main(TMain, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtldFini)(), void* stackEnd) {
  const auto next = reinterpret_cast<TStartMain>(dlsym(RTLD_NEXT, "__libc_start_main"));
  if (!next) _exit(127);
  return next(StopHere, argc, argv, init, fini, rtldFini, stackEnd);
}
