/*
 * Opens libmicrohttpd by its soname on the first call to Mhd and fills the MhdApi table, binding
 * each function by its exported name. Mhd keeps that first result, so the opening, the binding and
 * any report to standard error happen once, and every later call gets the same table or the same
 * null.
 */
#include "common/net/mhd_api.h"

#include <cstdio>

#include "common/platform/shared_library.h"

namespace qz {

namespace {

// The soname of the libmicrohttpd ABI the header describes (0.9.x).
constexpr const char* kMhdSoname = "libmicrohttpd.so.12";

// The library and the table are static, so the returned pointer stays valid for the rest of the
// run; a single ok() check after all the binds decides between the table and null.
const MhdApi* Load() {
    static SharedLibrary library(kMhdSoname);
    static MhdApi api{};
    library.Bind(api.start_daemon, "MHD_start_daemon");
    library.Bind(api.stop_daemon, "MHD_stop_daemon");
    library.Bind(api.run, "MHD_run");
    library.Bind(api.run_wait, "MHD_run_wait");
    library.Bind(api.get_timeout, "MHD_get_timeout");
    library.Bind(api.get_daemon_info, "MHD_get_daemon_info");
    library.Bind(api.get_connection_info, "MHD_get_connection_info");
    library.Bind(api.get_connection_values, "MHD_get_connection_values");
    library.Bind(api.lookup_connection_value, "MHD_lookup_connection_value");
    library.Bind(api.suspend_connection, "MHD_suspend_connection");
    library.Bind(api.resume_connection, "MHD_resume_connection");
    library.Bind(api.set_connection_option, "MHD_set_connection_option");
    library.Bind(api.create_response_from_buffer, "MHD_create_response_from_buffer");
    library.Bind(api.add_response_header, "MHD_add_response_header");
    library.Bind(api.queue_response, "MHD_queue_response");
    library.Bind(api.destroy_response, "MHD_destroy_response");
    library.Bind(api.get_version, "MHD_get_version");
    if (library.ok()) return &api;
    std::fprintf(stderr, "Error: the HTTP server library %s cannot be used: %s\n", kMhdSoname,
                 library.error().c_str());
    return nullptr;
}

}  // namespace

// C++ initialises this local static once, even when first calls race, so Load never runs twice.
const MhdApi* Mhd() {
    static const MhdApi* api = Load();
    return api;
}

}  // namespace qz
