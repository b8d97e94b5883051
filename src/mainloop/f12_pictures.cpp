/*
 * Saves the screen as a numbered picture and reports the name it got or that saving failed.
 */
#include "mainloop/f12_pictures.h"

#include <cstdio>

#include "platform/picture_file.h"
#include "state/globals.h"
#include "state/report.h"
#include "turtle/marker.h"

namespace {

constexpr int kHighestNumber = 9999;

std::string NumberedName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "turtle-%04d.png", number);
    return name;
}

}  // namespace

std::string SaveNumberedPicture(const Framebuffer& screen, std::string& error) {
    const std::string name = SavePictureAsNew(screen, NumberedName, kHighestNumber, error);
    // No name and no error text means no number up to 9999 was free.
    if (name.empty() && error.empty()) error = "every picture number is taken";
    return name;
}

void SaveScreenPicture() {
    // Marker drawing is put off until someone looks; without this call the picture could lack it.
    ShowDueMarker();
    std::string error;
    const std::string name = SaveNumberedPicture(G().screen, error);
    if (name.empty())
        ReportError(ErrorKind::Notice, "Cannot save picture!");
    else if (ReportOnScreen())
        G().backend->ShowTitleMessage("Saved " + name);  // the report stays readable
    else
        ReportError(ErrorKind::Notice, "Saved " + name);
}
