#pragma once

// The main window: the file list and the split button.

#include "window/forms/Buttons.h"
#include "window/forms/Forms.h"
#include "window/forms/Grids.h"

#include "splitter/split_run.h"

#include <QString>

class TForm1 : public forms::TForm {
    Q_OBJECT

public: // the form's controls and handlers, as the original declared them
    forms::TStringGrid* StringGrid1;
    forms::TBitBtn* BitBtn1;
    void FormCreate(forms::TObject* Sender);
    void BitBtn1Click(forms::TObject* Sender);

public:
    explicit TForm1(QWidget* parent = nullptr);
};

extern TForm1* Form1;

// The window's caption while a run works: how far it has read, then the caption.
QString ProgressCaption(const splitter::ReadProgress& progress, const QString& caption);
