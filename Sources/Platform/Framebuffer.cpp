/*
 * Keeps a picture as four bytes per pixel with the colour in bytes 1 to 3, and stores it as PNG
 * through libpng's simplified API. Saving packs the colour bytes into RGB, writes them to a
 * temporary file beside the target and renames that over it. Loading decodes into RGB, checks the
 * size against kMaxSide, and expands the bytes into a new Framebuffer that replaces the caller's
 * only on success.
 */
#include "Platform/Framebuffer.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void Framebuffer::resize(int w, int h) {
    // Any non-positive side makes the picture 0 by 0 with no pixel bytes.
    width = w > 0 && h > 0 ? w : 0;
    height = w > 0 && h > 0 ? h : 0;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

void Framebuffer::fill(uint8_t r, uint8_t g, uint8_t b) {
    // Byte 0 of each pixel is left as it is; a trailing partial group of fewer than four bytes is
    // skipped.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        pixels[i + 1] = r;
        pixels[i + 2] = g;
        pixels[i + 3] = b;
    }
}

namespace {

void say(std::string* message, const std::string& text) {
    if (message)
        *message = text;
}

} // namespace

OSStatus SaveFramebufferPNG(const Framebuffer& picture, const std::string& path, std::string* message) {
    // The pixel vector must cover stride() times height bytes before any pixel is read.
    if (picture.empty() || picture.pixels.size() < picture.stride() * static_cast<size_t>(picture.height)) {
        say(message, "no picture to write");
        return paramErr;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
    for (size_t p = 0, n = rgb.size() / 3; p < n; ++p)
        std::memcpy(&rgb[p * 3], &picture.pixels[p * 4 + 1], 3);

    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the six X's with a unique name, in the target's own folder so the later
    // rename stays within one filesystem.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        say(message, "cannot create a file beside " + path + ": " + std::strerror(errno));
        return ioErr;
    }
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        say(message, "cannot open " + temporary);
        return ioErr;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng the rows are packed, width * 3 bytes each.
    const bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    const std::string pngMessage = image.message;
    png_image_free(&image);
    const bool closed = std::fclose(file) == 0;
    // mkstemp makes the file readable by its owner only; a picture is shared like any file.
    chmod(temporary.c_str(), 0644);
    // On any failure the temporary file is removed and the file at path is left as it was.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        say(message, "cannot write " + path + (pngMessage.empty() ? std::string() : ": " + pngMessage));
        return ioErr;
    }
    return noErr;
}

OSStatus LoadFramebufferPNG(const std::string& path, Framebuffer* picture, std::string* message) {
    if (!picture)
        return paramErr;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        say(message, "cannot open " + path + ": " + std::strerror(errno));
        // fopen failure: a missing file gives fnfErr, every other cause ioErr.
        return errno == ENOENT ? fnfErr : ioErr;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    OSStatus result = noErr;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_stdio(&image, file)) {
        say(message, path + " is no readable PNG: " + image.message);
        result = ioErr;
    } else if (image.width == 0 || image.height == 0 || image.width > Framebuffer::kMaxSide ||
               image.height > Framebuffer::kMaxSide) {
        say(message, path + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                         " pixels, more than the " + std::to_string(Framebuffer::kMaxSide) +
                         " a side allowed");
        result = paramErr;
    } else {
        image.format = PNG_FORMAT_RGB;
        // PNG_IMAGE_SIZE is width * height * 3 bytes for this format, so a 2 by 2 image takes 12
        // bytes.
        rgb.assign(PNG_IMAGE_SIZE(image), 0); // alpha is composed over these zeros: black
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
            say(message, path + " is damaged: " + image.message);
            result = ioErr;
        }
    }
    png_image_free(&image);
    std::fclose(file);
    // On every error *picture is left untouched.
    if (result != noErr)
        return result;
    Framebuffer loaded(static_cast<int>(image.width), static_cast<int>(image.height));
    for (size_t p = 0, n = rgb.size() / 3; p < n; ++p)
        std::memcpy(&loaded.pixels[p * 4 + 1], &rgb[p * 3], 3);
    *picture = std::move(loaded);
    return noErr;
}
