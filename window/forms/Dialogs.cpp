/*
 * Keeps one program-wide modal hook in a function-local static, constructed on first use.
 */
#include "window/forms/Dialogs.h"

namespace forms {

namespace {

ModalHook& hookSlot()
{
    static ModalHook hook;
    return hook;
}

} // namespace

void setModalHook(ModalHook hook)
{
    hookSlot() = std::move(hook);
}

const ModalHook& modalHook()
{
    return hookSlot();
}

} // namespace forms
