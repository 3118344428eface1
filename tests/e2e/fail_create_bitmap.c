/* Preloaded into the game: the create_bitmap call numbered by
 * KEL_FAIL_CREATE_BITMAP (1 for the first) returns null, as when memory runs
 * out; every other call goes to Allegro's own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>

struct BITMAP;

struct BITMAP *create_bitmap(int width, int height)
{
    static int calls;
    static struct BITMAP *(*allegros)(int, int);
    const char *failing = getenv("KEL_FAIL_CREATE_BITMAP");
    if (!allegros)
        allegros = (struct BITMAP * (*)(int, int)) dlsym(RTLD_NEXT, "create_bitmap");
    if (failing && ++calls == atoi(failing))
        return NULL;
    return allegros(width, height);
}
