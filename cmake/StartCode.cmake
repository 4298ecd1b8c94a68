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
