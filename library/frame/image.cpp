// The shared library's image: every export comes from the system's code in pelmarx_core,
// linked whole. Loading the image runs none of the library's own code; the runtime state
// starts on the first entry into an export.
