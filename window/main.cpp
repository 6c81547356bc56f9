// docsplitter: the window of the document splitter.

#include "window/Unit1.h"

int main(int argc, char** argv)
{
    forms::TApplication application(argc, argv);
    forms::Application->CreateForm(Form1);
    forms::Application->Run();
    return 0;
}
