// Linked into the test program of sanitized builds only.
//
// The GL stack loads Mesa's software driver when a window opens and unloads it again when the
// window's display closes. What the driver keeps in its own globals (caches it never frees) then
// looks leaked to LeakSanitizer, and the allocating frames point into memory that is no longer
// mapped, so no suppression can name them. Keeping every library mapped until the process ends
// leaves that memory reachable, and any report that remains names the library it came from.
extern "C" int dlclose(void*) { return 0; }
