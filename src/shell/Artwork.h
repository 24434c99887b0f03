#pragma once

#include <QIcon>
#include <QPixmap>

namespace kelvora::shell {

// The main window's small pictures, drawn in code so they stay crisp at every device
// pixel ratio (the icon holds renderings at 1, 1.25, 1.5, 2 and 3).
enum class Picture {
    Save,      // profile toolbar: save
    Delete,    // profile toolbar: delete
    Stopwatch, // the stopwatch buttons beside the timed inputs
    Info,      // the information sign beside the About link (32 x 32)
};

QIcon pictureIcon(Picture picture);

// The logical size of a picture in pixels (16, or 32 for Info).
int pictureSize(Picture picture);

} // namespace kelvora::shell
