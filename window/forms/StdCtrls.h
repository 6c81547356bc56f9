#pragma once

// The label: a line of text on the form, which takes no focus.

#include "window/forms/Forms.h"

#include <string>

namespace forms {

class TLabel : public TControl {
public:
    explicit TLabel(TForm* owner);
    ~TLabel() override;

    std::string Caption() const;
    // Centred in the label; a text wider than the label ends in "…".
    void SetCaption(const std::string& caption);
};

} // namespace forms
