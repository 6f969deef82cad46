/*
 * Writes one resource value into a JSON object as two members: the numeric tag under "DataType"
 * and the value under "Value". Numbers go out as number texts and strings as UTF-8 strings.
 */
#include "tether/app_profile/resource_value.h"

#include <string>

#include "tether/app_profile/number_text.h"
#include "tether/errors.h"

namespace tether {

void TResourceValue::AddToJsonObject(json::value& AJSonObject) const {
    json::value v;
    switch (FDataType) {
        case TResourceType::Integer: v = json::value::make_number(std::to_string(GetInteger())); break;
        // Booleans go out as the numbers 1 and 0, not as JSON true and false.
        case TResourceType::Boolean: v = json::value::make_number(GetBoolean() ? "1" : "0"); break;
        case TResourceType::Single:
            // Single is widened to double so both float types share one number-text routine.
            v = json::value::make_number(format_float_general(static_cast<double>(GetSingle())));
            break;
        case TResourceType::Double: v = json::value::make_number(format_float_general(GetDouble())); break;
        case TResourceType::Int64: v = json::value::make_number(std::to_string(GetInt64())); break;
        case TResourceType::String: v = json::value::make_string_utf8(FString); break;
        default: throw ETetheringException(std::string(consts::no_resource_value));
    }
    // The tag goes out as its byte value, so a String value carries "DataType" 5.
    AJSonObject.add_ascii("DataType", json::value::make_number(std::to_string(static_cast<int>(FDataType))));
    AJSonObject.add_ascii("Value", std::move(v));
}

}  // namespace tether
