// A fixture for natives checked against their script twins, on the controller natives' fixture (a real game with
// the probe plug-in, each test inside one AI call): a native called by slot through the plug-in's table, or
// directly when it has no slot, and the package's script function of the same name with the same arguments, both
// results written as one text ("nil", numbers in %g with -0 as 0, 'strings', booleans, handles as their object).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "ControllerNativesFixture.h"
#include "EngineCore/Q3VX/Q3VXAIFunctionIdentifiers.h"

namespace NativeCallTestSupport {

using ControllerNativesTestSupport::Value;
using ControllerNativesTestSupport::Values;
using Arguments = std::vector<Q3VX::AIVariable>;

// The script function name of a slot.
inline const char* FunctionOf(uint32_t slot) { return Q3VX::kAIFunctionIdentifiers[slot - 1].function; }

// The three numbers of a vector in %g, -0 as 0.
inline std::string VectorText(const Vector3& v) {
    char text[96];
    std::snprintf(text, sizeof(text), "%g %g %g", v.x + 0.0, v.y + 0.0, v.z + 0.0);
    return text;
}

class TwinNativesFixture : public ControllerNativesTestSupport::ControllerNativesFixture {
protected:
    Q3VX::AIVariable O(Object* target) { return HandleValue(Handle(kAIHandleKindObject, target)); }
    Q3VX::AIVariable S(Scene* target) { return HandleValue(Handle(kAIHandleKindScene, target)); }

    static std::string Text(const Values& values) {
        std::ostringstream text;
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0) text << ", ";
            if (values[i].kind == Value::kNumber) {
                char number[32];
                std::snprintf(number, sizeof(number), "%g", values[i].number + 0.0);
                text << number;
            } else if (values[i].kind == Value::kString) {
                text << "'" << values[i].text << "'";
            } else {
                text << values[i];
            }
        }
        return text.str();
    }

    // The slot's results through the plug-in's table.
    std::string Call(uint32_t slot, const Arguments& arguments) {
        return Text(ControllerNativesFixture::Call(slot, arguments));
    }
    // A native called directly (one without a slot).
    std::string CallNative(Q3VX::AINativeFunction native, const Arguments& arguments) {
        Q3VX::AIVariable results[10];
        const int written = native(static_cast<int>(arguments.size()), arguments.data(), results);
        Values values;
        for (int i = 0; i < written; ++i) values.push_back(Read(results[i]));
        return Text(values);
    }
    // The package's script function of the name with the same arguments.
    std::string Script(const ScriptAPIPackage& package, const char* name, const Arguments& arguments) {
        return Text(ControllerNativesFixture::Script(package, name, arguments));
    }
};

}  // namespace NativeCallTestSupport
