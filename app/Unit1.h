#pragma once

#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

namespace tarvo {

// The main window: the banner on top (Image1) and the animation below it (Image2), as Unit1.dfm defines.
class TForm1 : public TForm {
public:
    explicit TForm1(TApplication& owner);
    const char* className() const override { return "TForm1"; }

    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;

    // Loads the animation beside the program into Image2's picture.
    void FormCreate(TObject& sender);
};

extern TForm1* Form1;

// The animation's path for a program file: its folder, separator kept, then "/Sys/Wii/test.gif".
std::string animationPath(const std::string& programFile);

}  // namespace tarvo
