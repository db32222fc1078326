// Empty: this target only hosts a precompiled header that the other targets reuse.
