// The functions of GNU libmicrohttpd that both HTTP servers call, reached
// through a table filled when a server first starts (see shared_library.h):
// a run that serves nothing does not load the library and its dependencies.
#pragma once

#include <microhttpd.h>

namespace qz {

struct MhdApi {
    decltype(&MHD_start_daemon) start_daemon;  // variadic: options end with MHD_OPTION_END
    decltype(&MHD_stop_daemon) stop_daemon;
    decltype(&MHD_run) run;
    decltype(&MHD_run_wait) run_wait;
    decltype(&MHD_get_timeout) get_timeout;
    decltype(&MHD_get_daemon_info) get_daemon_info;
    decltype(&MHD_get_connection_info) get_connection_info;
    decltype(&MHD_get_connection_values) get_connection_values;
    decltype(&MHD_lookup_connection_value) lookup_connection_value;
    decltype(&MHD_suspend_connection) suspend_connection;
    decltype(&MHD_resume_connection) resume_connection;
    decltype(&MHD_set_connection_option) set_connection_option;  // variadic
    decltype(&MHD_create_response_from_buffer) create_response_from_buffer;
    decltype(&MHD_add_response_header) add_response_header;
    decltype(&MHD_queue_response) queue_response;
    decltype(&MHD_destroy_response) destroy_response;
    decltype(&MHD_get_version) get_version;
};

// The table, loaded once; null (after printing why to standard error) when
// the library cannot be opened, so that a server start fails plainly.
const MhdApi* Mhd();

}  // namespace qz
