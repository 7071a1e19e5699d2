#include "ListCallbacks.h"

#include "JsonText.h"
#include "StringConvertHelper.h"

uint32_t ServiceCallbackImpl::OnService(const char* name, const wchar_t* path, uint32_t value) noexcept {
    try {
        // A name given as a null address reads as the empty name.
        m_vecServices.push_back(ServiceRecord{name != nullptr ? name : "", ToString(path), value});
    } catch (...) {
        // exhausted memory: a list without the entry is no answer
        m_failed = true;
    }
    return 1;
}

void ServiceCallbackImpl::ToJson(std::string& out) const {
    out = PrettyJson([this](JsonWriter& writer) {
        writer.StartArray();
        for (const ServiceRecord& service : m_vecServices) {
            writer.StartObject();
            JsonText(writer, "name", service.name);
            JsonText(writer, "path", service.path);
            writer.EndObject();
        }
        writer.EndArray();
    });
}

uint32_t HvUserCallbackImpl::OnUser(const wchar_t* name, uint32_t) noexcept {
    try {
        m_vecLines.push_back(ToString(name));
    } catch (...) {
        // exhausted memory: a list without the entry is no answer
        m_failed = true;
    }
    return 1;
}

void HvUserCallbackImpl::ToJson(std::string& out) const {
    out = PrettyJson([this](JsonWriter& writer) {
        writer.StartArray();
        for (const std::string& name : m_vecLines) {
            writer.StartObject();
            JsonText(writer, "name", name);
            writer.EndObject();
        }
        writer.EndArray();
    });
}

WebServiceRecordCopy WebServiceRecordCopy::From(const WebServiceRecord& record) {
    WebServiceRecordCopy copy;
    copy.value = record.value;
    const WebServiceText* texts[6] = {&record.text1, &record.text2, &record.text3,
                                      &record.text4, &record.text5, &record.text6};
    for (int i = 0; i < 6; ++i) copy.texts[i] = texts[i]->Read();
    return copy;
}

uint32_t WebServiceCallbackImpl::OnWebService(const WebServiceRecord* record) noexcept {
    if (record == nullptr) return 1;
    try {
        m_vecWebServices.push_back(WebServiceRecordCopy::From(*record));
    } catch (...) {
        // exhausted memory: a list without the entry is no answer
        m_failed = true;
    }
    return 1;
}

void WebServiceCallbackImpl::GetRows(std::vector<WebServiceRecordCopy>& out) const { out = m_vecWebServices; }
