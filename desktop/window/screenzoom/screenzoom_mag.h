#pragma once
// The part of the Windows Magnification API the realtime zoom uses, behind a small interface: the
// library is loaded at run time (Wine has none) and only ever from the system folder.

#include <memory>

namespace tamberlo_desktop_lib::window::screenzoom {

class Magnification {
public:
    virtual ~Magnification() = default;
    // False when the API is missing or refuses.
    virtual bool initialize() = 0;
    virtual bool uninitialize() = 0;
    virtual bool set_fullscreen_transform(float scale, int x, int y) = 0;
};

// The system's Magnification.dll, loaded once for the run; without it every call answers false.
std::shared_ptr<Magnification> system_magnification();
// A fresh load of it, freed with the object (tests).
std::shared_ptr<Magnification> load_magnification();

}  // namespace tamberlo_desktop_lib::window::screenzoom
