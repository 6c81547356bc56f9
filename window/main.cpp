// docsplitter: the window of the document splitter. The system's own entry point is the forms
// layer's; it calls this once the system's start-up is done.

#include "window/Messages.h"
#include "window/Start.h"
#include "window/Unit1.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

// --help and --version: the text on standard output, or where a program of the window
// subsystem has no console to print to, in a box.
int answer(const window::StartPlace& place)
{
    const std::string text
        = place.asks == window::StartPlace::Asks::help ? window::helpText() : window::versionText();
#ifdef _WIN32
    forms::ShowMessage(text);
#else
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0) {
        return 1;
    }
#endif
    return 0;
}

} // namespace

int forms::ProgramMain()
{
#ifdef SIGXFSZ
    // A fragment that outgrows the file size limit would end the window without a word; with
    // the signal ignored the write fails, and the run stops with an error box like any other.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifndef _WIN32
    // --help and --version are answered on a terminal that has no display, before the toolkit
    // needs one; a command line that also holds the toolkit's own options is read again below.
    try {
        const window::StartPlace early = window::startPlace(forms::CommandLineArguments());
        if (early.asks != window::StartPlace::Asks::window) {
            return answer(early);
        }
    } catch (const window::StartError&) {
        // Read again, and reported, once the toolkit has taken its options out.
    }
#endif
    TApplication application;
    window::StartPlace place;
    try {
        place = window::startPlace(Application->Arguments());
        window::enter(place);
    } catch (const window::StartError& error) {
        // A terminal gets the line; whoever started the window from a desktop gets the box.
        std::fprintf(stderr, "docsplitter: %s\n", window::forTerminal(error.what()).c_str());
        Application->ShowException(window::errorBoxText(std::current_exception()));
        return 2;
    }
    if (place.asks != window::StartPlace::Asks::window) {
        return answer(place);
    }
    Application->CreateForm(Form1);
    window::selectRowOf(*Form1->StringGrid1, place.selected);
    if (place.others > 0) {
        forms::ShowMessage(window::oneFileAtATimeText(place));
    }
    return Application->Run();
}
