// The one source of a precompiled-header target (cmake/SdbPrecompiledHeaders.cmake): the
// headers are compiled once for it, and the targets that reuse them compile against the result.
