// HUD template files laid out by hand, field by field, for any format version: element records of every kind
// with recognisable values, action and timer records, and the four sections behind the resource header.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"

namespace HUDTemplateFixtures {

using namespace Nalvora::EngineCore;

// Little-endian fields appended in order.
struct Bytes {
    std::string data;

    template <typename T>
    Bytes& Field(T value) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        data.append(raw, sizeof(T));
        return *this;
    }
    Bytes& U8(uint8_t v) { return Field(v); }
    Bytes& U16(uint16_t v) { return Field(v); }
    Bytes& I16(int16_t v) { return Field(v); }
    Bytes& U32(uint32_t v) { return Field(v); }
    Bytes& F32(float v) { return Field(v); }
    Bytes& Append(const std::string& bytes) {
        data += bytes;
        return *this;
    }
    // A 32-bit byte count and the bytes.
    Bytes& Text(const std::string& text) { return U32(static_cast<uint32_t>(text.size())).Append(text); }
    // The payload behind its 32-bit size.
    Bytes& Section(const Bytes& payload) {
        U32(static_cast<uint32_t>(payload.data.size()));
        return Append(payload.data);
    }
};

inline Bytes Str(const std::string& text) { return Bytes().Text(text); }

// The resource header: magic length 3, "NcX", the version byte.
inline std::string Header(uint8_t version) {
    return std::string("\x03\x00\x00\x00", 4) + "NcX" + std::string(1, static_cast<char>(version));
}

// One element: its name, kind, parent, the font every font reference names and the texture every texture
// reference names ("" for none).
struct ElementSpec {
    uint8_t version;
    std::string name;
    uint8_t kind;
    std::string parent;
    std::string font;
    std::string image;
};

inline ElementSpec Element(uint8_t version, const std::string& name, uint8_t kind, const std::string& parent = "",
                           const std::string& font = "", const std::string& image = "") {
    return ElementSpec{version, name, kind, parent, font, image};
}

// Text "Hi", height 0.4, letter spacing 0.02, line spacing 0.07, case 1, encoding 1, direction 1, alignments 2, 1.
inline void TextBlock(Bytes& b, uint8_t v) {
    b.Text("Hi").F32(0.4f).F32(0.02f);
    if (v >= 8) b.F32(0.07f);
    b.U8(1);
    if (v >= 11) b.U8(1);
    if (v >= 12) b.U8(1);
    b.U8(2).U8(1);
}

inline void KindTail(Bytes& b, const ElementSpec& e) {
    const uint8_t v = e.version;
    switch (e.kind) {
        case kComponentTypeLabel:
            TextBlock(b, v);
            if (v >= 1) b.Text(e.font);
            break;
        case kComponentTypeEdit:
            if (v >= 12) b.U8(1);
            TextBlock(b, v);
            if (v >= 1) b.Text(e.font).Text("changed");
            break;
        case kComponentTypeButton:
            TextBlock(b, v);
            if (v >= 1) b.Text(e.font);
            if (v >= 3) b.Text("click");
            if (v >= 1) b.Text("clicked");
            break;
        case kComponentTypeCheck:
            if (v >= 12) b.U8(3);
            TextBlock(b, v);
            b.Text(e.font).Text("checked").Text("unchecked").Text(e.image).Text(e.image);
            break;
        case kComponentTypeList:
            b.U8(0x09).F32(0.4f).F32(0.02f);
            if (v >= 8) b.F32(0.07f);
            b.U8(1);
            if (v >= 11) b.U8(1);
            if (v >= 12) b.U8(1);
            b.F32(0.1f).F32(0.2f).Text(e.font).Text("selected").F32(0.125f);
            if (v >= 6) {
                b.Text(e.image).Text(e.image);
                b.U32(0x01020304u).U32(0x05060708u).U32(0x090A0B0Cu).U32(0x0D0E0F10u);
                b.U32(0x11121314u).U32(0x15161718u).U32(0x191A1B1Cu);
                for (int i = 0; i < 8; ++i) b.Text(e.image);
            }
            if (v >= 10) b.F32(0.3f).F32(0.3f);
            break;
        case kComponentTypeProgress:
            b.U8(77).U8(2);
            break;
        case kComponentTypeSlider:
            b.U8(1).I16(0).I16(100).I16(150).Text("changed").Text(e.image);
            break;
        case kComponentTypeMovie:
        case kComponentTypeRenderMap:
        case kComponentTypePixelMap:
            b.Text("");
            break;
        default:
            break;
    }
}

// The element record: flags 3, origin 5, position (0.25, -0.5), size (0.5, 0.25), rotation 0.5, opacity 200,
// fill 1, blend 2, shape 1, z-order 10, corner radius 0.1, colours 0x11223344, 0x55667788, 0x99AABBCC, UV offset
// (0.1, 0.2), UV scale (2, 3), addressing 0 and 0, event actions "gf", "lf", "me", "ml", then the kind's tail.
inline Bytes ElementRecord(const ElementSpec& e, float reserved) {
    const uint8_t v = e.version;
    Bytes b;
    b.Text(e.name).U8(e.kind).Text(e.parent).U32(3);
    if (v >= 5) b.U8(5);
    b.F32(0.25f).F32(-0.5f).F32(0.5f).F32(0.25f).F32(0.5f).F32(reserved).U8(200).U8(1);
    if (v >= 7) b.U8(2);
    b.U8(1).U8(10);
    if (v >= 4) b.F32(0.1f);
    b.U32(0x11223344u).U32(0x55667788u).U32(0x99AABBCCu).Text(e.image);
    if (v >= 11) b.F32(0.1f).F32(0.2f).F32(2.0f).F32(3.0f).U8(0).U8(0);
    if (v >= 2) b.Text("gf").Text("lf").Text("me").Text("ml");
    KindTail(b, e);
    return b;
}

inline Bytes Action(uint8_t version, const std::string& name, std::initializer_list<std::string> commands) {
    Bytes b;
    b.Text(name).U16(static_cast<uint16_t>(commands.size()));
    for (const std::string& command : commands) b.Text(command);
    if (version >= 9) b.Text("note");
    return b;
}

inline Bytes TimerRecord(const std::string& name, uint32_t tickTime, const std::string& action) {
    return Bytes().Text(name).U32(tickTime).Text(action);
}

// The whole file; records in the order given.
inline std::string TemplateFile(uint8_t version, const std::string& initialAction, const std::vector<ElementSpec>& elements,
                        const std::vector<Bytes>& actions, const std::vector<Bytes>& timers, float reserved = 9.0f) {
    Bytes elementSection;
    elementSection.U32(static_cast<uint32_t>(elements.size()));
    for (const ElementSpec& e : elements) elementSection.Append(ElementRecord(e, reserved).data);
    Bytes actionSection;
    actionSection.U16(static_cast<uint16_t>(actions.size()));
    for (const Bytes& a : actions) actionSection.Append(a.data);
    Bytes timerSection;
    timerSection.U16(static_cast<uint16_t>(timers.size()));
    for (const Bytes& t : timers) timerSection.Append(t.data);
    return Header(version) +
           Bytes().Section(Str(initialAction)).Section(elementSection).Section(actionSection).Section(timerSection).data;
}

}  // namespace HUDTemplateFixtures
