#pragma once
// An image on the graphics side: a name and a size in pixels. Headless for now, so there are no
// pixels; the drawing backend will hang its handle on this object.
//
// Ownership: shared (std::shared_ptr) by the materials, widgets and cameras that use it; it lives
// as long as its last user. Not tied to a world.

#include <cstdint>
#include <string>

namespace vq {

class Texture {
public:
    Texture() = default;
    // A copy is a texture of its own: it gets its own serial.
    Texture(const Texture& other) : name_(other.name_), width_(other.width_), height_(other.height_) {}
    Texture& operator=(const Texture& other) {
        name_ = other.name_;
        width_ = other.width_;
        height_ = other.height_;
        return *this;
    }
    // [width, height: >= 0, negative values are taken as 0] [Units: px]
    Texture(std::string name, int width, int height);
    virtual ~Texture() = default;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Unique to this texture object for the life of the program (never reused, unlike addresses),
    // so that a backend's copy is never mistaken for another texture's.
    uint64_t Serial() const { return serial_; }

protected:
    void SetSizeValues(int width, int height);

private:
    static uint64_t NextSerial();

    std::string name_;
    uint64_t serial_ = NextSerial();
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vq
