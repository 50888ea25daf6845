/* A shared library that is not a CLAP plug-in. */
int tessik_host_test_symbol(void) { return 42; }
