# A one-query process (qav query, a host that starts the engine and asks once)
# takes a page fault for each stretch of the retrieval library's code that it
# first runs, and the code of a start and a query lies spread over most of the
# library. Where the lld linker is at hand, the library is linked with the code
# of a full-text start and ranked query (qavlib_start_functions.txt, written by
# scripts/start_functions.sh) placed first, each function by itself: the
# library's objects keep every function in a section of its own, without which
# a listed function brings the whole code of its file along and the listed
# code spans three times as many pages. A name the code no longer has is passed
# over.
include(CheckLinkerFlag)
set(QZ_START_FUNCTIONS ${PROJECT_SOURCE_DIR}/cmake/qavlib_start_functions.txt)
set(QZ_START_ORDER -fuse-ld=lld -Wl,--symbol-ordering-file=${QZ_START_FUNCTIONS} -Wl,--no-warn-symbol-ordering)
check_linker_flag(CXX "${QZ_START_ORDER}" QZ_LINKER_ORDERS_FUNCTIONS)
if(QZ_LINKER_ORDERS_FUNCTIONS)
  target_compile_options(qz_common PRIVATE -ffunction-sections)
  target_compile_options(qav_objs PRIVATE -ffunction-sections)
  target_link_options(qavlib PRIVATE ${QZ_START_ORDER})
  set_property(TARGET qavlib APPEND PROPERTY LINK_DEPENDS ${QZ_START_FUNCTIONS})
endif()

# The same process also loads and relocates every shared library the program
# and the retrieval library need before its first line runs; the C++ runtime
# is the largest of them (about 1,800 relocations and 50 page faults: a
# program that does nothing else takes 1.7 times the processor time of one
# that does not load it). Builds without sanitizers link the C++ runtime and
# the compiler's support library into the retrieval library and the qav
# program instead, only the parts they use; the library still exports only
# the names of its list. The sanitizers replace the runtime's allocation
# functions in the shared one, so their builds keep it.
if(NOT QZ_SANITIZE AND NOT QZ_TSAN)
  set(QZ_STATIC_RUNTIME -static-libstdc++ -static-libgcc)
  check_linker_flag(CXX "${QZ_STATIC_RUNTIME}" QZ_LINKER_LINKS_RUNTIME_STATICALLY)
  if(QZ_LINKER_LINKS_RUNTIME_STATICALLY)
    target_link_options(qavlib PRIVATE ${QZ_STATIC_RUNTIME})
    set(QZ_QAV_LINK_OPTIONS ${QZ_STATIC_RUNTIME})
  endif()
endif()
