# The linker: lld where the compiler can use it (a test executable links in about a third
# of the time of the default linker, and every test executable, tool and benchmark is
# linked in each build tree). VELTRANA_LINKER names another one for -fuse-ld= (gold, bfd),
# or none (empty) for the compiler's default. Included before any target is made.

set(VELTRANA_LINKER "lld" CACHE STRING "The linker, as -fuse-ld= names it (lld, gold, bfd; empty: the compiler's default)")
if(VELTRANA_LINKER)
  include(CheckLinkerFlag)
  string(MAKE_C_IDENTIFIER "VELTRANA_LINKER_${VELTRANA_LINKER}_WORKS" _veltrana_linker_check)
  check_linker_flag(CXX "-fuse-ld=${VELTRANA_LINKER}" ${_veltrana_linker_check})
  if(${_veltrana_linker_check})
    add_link_options("-fuse-ld=${VELTRANA_LINKER}")
  else()
    message(STATUS "The linker '${VELTRANA_LINKER}' is not usable here: linking with the compiler's default")
  endif()
endif()
