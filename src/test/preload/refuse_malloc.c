/*
 * Preloaded (LD_PRELOAD) into a JVM or a replay run to refuse one allocation
 * of the library: with ALG_REFUSE_MALLOC=N in the environment, the Nth malloc
 * call made from libalglibrary.so itself returns null. Every other call (the
 * JVM's, the C library's, the replay tool's) is served by the C library's
 * allocator and not counted, so the count depends only on the library calls
 * a program makes. A call is the library's when its return address lies in
 * the loaded segments of the object named libalglibrary.so (or a versioned
 * name of it). Without the
 * variable (or with 0) nothing is refused.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* The allocator beneath this one: the C library's own entry where it exports
 * one (glibc's __libc_malloc), else the next malloc in the lookup order. */
extern void *__libc_malloc(size_t bytes) __attribute__((weak));
static void *(*next_malloc)(size_t);

static void *allocate(size_t bytes) {
    if (__libc_malloc) return __libc_malloc(bytes);
    if (!next_malloc) {
        void *next = dlsym(RTLD_NEXT, "malloc");
        memcpy(&next_malloc, &next, sizeof next);
    }
    return next_malloc(bytes);
}

static const char kLibrary[] = "libalglibrary.so";

static long refused;     /* read once, before main */
static atomic_long made; /* the library's calls so far */
static atomic_uintptr_t lib_first, lib_end;

__attribute__((constructor)) static void read_count(void) {
    const char *v = getenv("ALG_REFUSE_MALLOC");
    if (v) refused = strtol(v, NULL, 10);
}

/* libalglibrary.so, or a versioned name of it (libalglibrary.so.0). */
static int is_library(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    const size_t n = sizeof kLibrary - 1;
    return strncmp(name, kLibrary, n) == 0 && (name[n] == '\0' || name[n] == '.');
}

/* Records the address range of the library's loaded segments. */
static int find_library(struct dl_phdr_info *info, size_t size, void *unused) {
    (void)size;
    (void)unused;
    if (!info->dlpi_name || !is_library(info->dlpi_name)) return 0;
    uintptr_t first = UINTPTR_MAX, end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) *ph = &info->dlpi_phdr[i];
        if (ph->p_type != PT_LOAD) continue;
        const uintptr_t lo = info->dlpi_addr + ph->p_vaddr;
        if (lo < first) first = lo;
        if (lo + ph->p_memsz > end) end = lo + ph->p_memsz;
    }
    atomic_store(&lib_first, first);
    atomic_store(&lib_end, end);
    return 1;
}

static int from_library(uintptr_t caller) {
    if (atomic_load(&lib_end) == 0) {
        /* Not loaded yet, or not seen: only a call from it can make it so. */
        Dl_info info;
        if (!dladdr((void *)caller, &info) || !info.dli_fname || !is_library(info.dli_fname))
            return 0;
        dl_iterate_phdr(find_library, NULL);
    }
    return caller >= atomic_load(&lib_first) && caller < atomic_load(&lib_end);
}

void *malloc(size_t bytes) {
    if (refused > 0 && from_library((uintptr_t)__builtin_return_address(0)) &&
        atomic_fetch_add(&made, 1) + 1 == refused)
        return NULL;
    return allocate(bytes);
}
