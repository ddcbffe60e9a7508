/* A function exported beside the module's own entry points, as a stray
   dllexport in the code would add it: module_pe_tables must refuse the
   module linked with it. */
__declspec(dllexport) int vxStrayExport(void) { return 0; }
