/* A CLAP library whose entry offers no factory. */
#include "varnel_clap/clap_abi.h"

static bool init(const char *path) { (void)path; return true; }
static void deinit(void) {}
/* Null is CLAP's answer for an unknown factory id, so a host gets through init and finds nothing
   only when it asks here. */
static const void *get_factory(const char *id) { (void)id; return 0; }

__attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, init, deinit,
                                                                               get_factory};
