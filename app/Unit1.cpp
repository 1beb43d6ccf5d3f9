#include "app/Unit1.h"

#include <memory>
#include <utility>

#include "gif/GIFImage.h"
#include "platform/ui/ProgramFile.h"

namespace tarvo {

TForm1* Form1 = nullptr;

TForm1::TForm1(TApplication& owner) : TForm(owner) {
    readDefinition("TFORM1", {.fields = {{"Image1", field(Image1)}, {"Image2", field(Image2)}},
                              .methods = {{"FormCreate", [this](TObject& sender) { FormCreate(sender); }}}});
}

void TForm1::FormCreate(TObject& /*sender*/) {
    // The loaded image goes to the picture as it is: a copy would cost as much again as the loading, on the
    // way to the first frame.
    auto image = std::make_unique<TGIFImage>();
    image->loadFromFile(animationPath(programFileName()));
    Image2->picture().takeGraphic(std::move(image));
}

std::string animationPath(const std::string& programFile) {
    // The folder keeps its trailing separator and the fixed name brings one of its own: the path has two
    // in a row, and goes to the file system as it is. An error names the file as the system does, with one.
    return programFile.substr(0, programFile.find_last_of('/') + 1) + "/Sys/Wii/test.gif";
}

}  // namespace tarvo
