// The program's entry point on Qt: the command line goes to the QApplication that the
// application object makes.

#include "window/forms/qt/Native.h"

int main(int argc, char** argv)
{
    forms::qt::setCommandLine(argc, argv);
    return forms::ProgramMain();
}
