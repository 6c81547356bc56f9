#pragma once

// What each case of the shared tables runs in, on every backend: a fresh scratch directory and a
// fresh application object, made in that order and dropped in the reverse one, so that the
// forms are gone before their directory is.

#include "window_test_support.h"

#include "window/forms/Dialogs.h"
#include "window/forms/Forms.h"

#include <memory>

namespace windowtest {

class CaseScope {
public:
    CaseScope()
        : m_application(std::make_unique<forms::TApplication>())
    {
    }
    ~CaseScope() { closeApplication(); }
    CaseScope(const CaseScope&) = delete;
    CaseScope& operator=(const CaseScope&) = delete;

    forms::TApplication& application() { return *m_application; }

    // Drops the application object, and with it every form, while the directory stays, so that
    // a harness can check what the forms left behind.
    void closeApplication()
    {
        windowtest::setModalHook({});
        m_application.reset();
    }

private:
    ScratchDir m_dir;
    std::unique_ptr<forms::TApplication> m_application;
};

} // namespace windowtest
