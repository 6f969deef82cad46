/*
 * Serializes remote resources to JSON and fills their values from JSON received from peers.
 * MarshalToJSON builds an object with the ResourceType followed by the value's pairs, and ToBytes
 * and ToJsonString write it as text. UpdateResourceFromJSON reads the object, takes its DataType
 * tag and hands "Value" to UpdateValue. UpdateValue converts numbers through the strict
 * number_text parsers and strings through a lenient UTF-16 to UTF-8 step.
 */
#include "tether/app_profile/remote_resource.h"

#include <string>

#include "platform/text.h"
#include "tether/app_profile/json_reader.h"
#include "tether/app_profile/json_writer.h"
#include "tether/app_profile/number_text.h"
#include "tether/errors.h"

namespace tether {

namespace {

// Hands back the number's raw text, so each conversion can apply its own strict rules.
const std::string& number_of(const json::value& v) {
    if (!v.is_number()) throw EConvertError(std::string(consts::json_not_a_number));
    return v.number_text();
}

// Units a peer escaped on its own (a lone surrogate) have no UTF-8 form;
// they become U+FFFD so the rest of the text still arrives.
std::string to_utf8_lenient(const std::u16string& units) {
    // Well-formed units convert directly; only when that fails is a repaired copy built.
    if (auto s = platform::text::utf16_to_utf8(units)) return *s;
    std::u16string repaired;
    repaired.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high surrogate followed by a low one is kept as a pair; any other surrogate becomes
        // U+FFFD, so {D800, 0041} becomes U+FFFD then 'A'.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            repaired.push_back(u);
            repaired.push_back(units[++i]);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            repaired.push_back(u'\uFFFD');
        } else {
            repaired.push_back(u);
        }
    }
    return platform::text::to_utf8(repaired);
}

}  // namespace

TRemoteResource::TRemoteResource() {
    FItemType = TTetheringRemoteItemType::Resource;
    // Remote resources start with NotifyUpdates on.
    FNotifyUpdates = true;
}

void TRemoteResource::SetValue(const TResourceValue& Value) {
    FValue = Value;
    if (FNotifyUpdates) Broadcast();
}

json::value TRemoteResource::MarshalToJSON() const {
    json::value obj = json::value::make_object();
    // The resource type is written as the integer text of its enum value.
    obj.add_ascii("ResourceType", json::value::make_number(std::to_string(static_cast<int>(FResType))));
    FValue.AddToJsonObject(obj);
    return obj;
}

std::string TRemoteResource::ToBytes() const { return json::write(MarshalToJSON()); }

std::string TRemoteResource::ToJsonString() const { return ToBytes(); }

void TRemoteResource::UpdateValue(TResourceType ADataType, const json::value& AJSONValue) {
    FValue.FDataType = ADataType;
    switch (ADataType) {
        case TResourceType::Integer: FValue.SetInteger(text_to_int32(number_of(AJSONValue))); break;
        case TResourceType::Single: FValue.SetSingle(text_to_single(number_of(AJSONValue))); break;
        case TResourceType::Double: FValue.SetDouble(text_to_double(number_of(AJSONValue))); break;
        case TResourceType::Int64: FValue.SetInt64(text_to_int64(number_of(AJSONValue))); break;
        case TResourceType::Boolean:
            // Only the low byte of the integer is kept, so 1 gives 1 and 257 also gives 1.
            FValue.FSimpleValue.FBoolean(static_cast<std::uint8_t>(text_to_int32(number_of(AJSONValue)) & 0xFF));
            break;
        case TResourceType::String:
            if (!AJSONValue.is_string()) throw EConvertError(std::string(consts::json_not_a_string));
            FValue.FString = to_utf8_lenient(AJSONValue.string_units());
            break;
        default: break;
    }
}

TRemoteResource* UpdateResourceFromJSON(TRemoteResource* ARemoteRes, std::string_view ResValue,
                                        std::size_t StartPos) {
    if (ResValue.empty()) return nullptr;
    const json::value obj = json::read_object(ResValue, StartPos);
    const json::value* data_type = obj.find_ascii("DataType");
    if (!data_type) throw EConvertError(consts::format_message(consts::json_pair_missing, "DataType"));
    // DataType is read and checked before "Value" is looked up, so a missing DataType throws even
    // when there is no value. Only the low byte picks the tag: 3 and 259 both give tag 3.
    const std::int32_t tag = text_to_int32(number_of(*data_type));
    const json::value* v = obj.find_ascii("Value");
    if (!v) return nullptr;
    ARemoteRes->UpdateValue(static_cast<TResourceType>(tag & 0xFF), *v);
    return ARemoteRes;
}

}  // namespace tether
