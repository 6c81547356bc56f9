// docsplitter: the window of the document splitter. The system's own entry point is the forms
// layer's; it calls this once the system's start-up is done.

#include "window/Unit1.h"

int forms::ProgramMain()
{
    TApplication application;
    Application->CreateForm(Form1);
    return Application->Run();
}
