// The program's entry point on Windows (linked with -municode, so the command line is wide).

#include "window/forms/win32/Native.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return forms::ProgramMain();
}
