#include "classes/core/class_support.h"

#include <functional>

#include "classes/core/program_class.h"
#include "classes/core/string_class.h"
#include "pack/pack_reader.h"

namespace kestrel {

void CCoreClassSupport::Attach(CInterpretor& x, const std::vector<std::string>& usedClasses, bool allClasses) {
    m_names = std::make_unique<CClassNames>(usedClasses, allClasses);
    x.SetClassNames(m_names.get());
    InstallClassDescriptors(x, *m_names);
    x.SetClassSupport(this);
}

void CCoreClassSupport::StartRun(CInterpretor& x) {
    // The singletons, in their order, each registered at once.
    for (uint32_t code : {kClassMath, kClassKeyboard, kClassDisk, kClassProgram, kClassSystem, kClassDisplay}) {
        ClassDescriptor* d = x.Descriptor(code);
        if (d == nullptr || d->create == nullptr) continue;
        CIBaseClassImpl* object = d->create(x, *d);
        object->Register();
        x.SetStaticObject(code, object);
    }
    if (auto* program = static_cast<CIProgram*>(x.StaticObject(kClassProgram))) program->SetCapabilities(m_capabilities);
    MakeDefaultGameInput(x);
}

// The program's default game input: made at the start of the run when the pack's module asks for
// one, read from that module's game-input text, and kept to the end of the run like a singleton
// (Program.GetDefaultGameInput hands it out; Delete leaves it in place).
void CCoreClassSupport::MakeDefaultGameInput(CInterpretor& x) {
    CPackReader* reader = x.Reader();
    if (reader == nullptr) return;
    const CPackModule* module = reader->CurrentModule();
    if (module == nullptr && !reader->Modules().empty()) module = reader->Modules().front().get();
    if (module == nullptr || module->CreateDefaultGameInput() == 0) return;
    ClassDescriptor* d = x.Descriptor(kClassGameInput);
    if (d == nullptr || d->create == nullptr) return;
    CIBaseClassImpl* object = d->create(x, *d);
    if (object == nullptr) return;
    x.SetArgCount(0, 0);  // made without New arguments: the module's settings, the main window
    try {
        object->Construct();
    } catch (const ScriptRaise&) {
        object->Destroy(0);
        return;
    }
    if (!object->Alive()) {
        object->Destroy(0);
        return;
    }
    x.SetStaticObject(kClassGameInput, object);
}

CIBaseClassImpl* CCoreClassSupport::MakeTemporaryString(CInterpretor& x, StrBuf* text) {
    ClassDescriptor* d = x.Descriptor(kClassString);
    if (d == nullptr || d->create == nullptr) return nullptr;
    auto* object = static_cast<CIString*>(d->create(x, *d));
    object->SetText(text);
    object->Register();
    return object;
}

ClassDescriptor* CCoreClassSupport::TextClass(CInterpretor& x) {
    ClassDescriptor* d = x.Descriptor(kClassString);
    return d != nullptr && d->create != nullptr && d->textMethod != nullptr ? d : nullptr;
}

void CCoreClassSupport::DestroyTemporaryString(CInterpretor&, CIBaseClassImpl* object) { object->Destroy(0); }

bool CCoreClassSupport::OfferError(CInterpretor& x, const ScriptRaise& raised) {
    auto* program = static_cast<CIProgram*>(x.StaticObject(kClassProgram));
    if (raised.code == 0 || program == nullptr) return false;
    return program->OfferError(raised);
}

// Marks an object and, depth first, every object that depends on it.
void CCoreClassSupport::Mark(CInterpretor& x, CIBaseClassImpl* object) {
    object->SetMark(2);
    const uint32_t* dependents = RegistryEntry(object->ClassCode()).dependents;
    for (const uint32_t* code = dependents; *code != 0; ++code) {
        for (CIBaseClassImpl* o = x.FirstObject(*code); o != nullptr; o = o->m_nextInClass) {
            if (o->Mark() != 2 && o->DependsOn(object)) Mark(x, o);
        }
    }
}

namespace {

// Destroys objects that earlier destructions may already have taken: each is pinned through its
// handle (which outlives the object while pinned) and destroyed only while it still exists.
void DestroyAll(const std::vector<CIBaseClassImpl*>& objects, const std::function<void(CIBaseClassImpl*)>& destroy) {
    std::vector<ObjectHandle*> pins;
    pins.reserve(objects.size());
    for (CIBaseClassImpl* o : objects) {
        ObjectHandle* h = o->Handle();
        ++h->refs;
        pins.push_back(h);
    }
    for (ObjectHandle* h : pins) {
        if (h->object != nullptr) destroy(h->object);
    }
    for (ObjectHandle* h : pins) {
        if (--h->refs == 0 && h->object == nullptr) delete h;
    }
}

}  // namespace

void CCoreClassSupport::DeleteObject(CInterpretor& x, CIBaseClassImpl* object) {
    if (object->IsKeptAlive()) {
        Mark(x, object);
        // Every marked object but the one deleted goes with it.
        std::vector<CIBaseClassImpl*> doomed;
        for (uint32_t code = 1; code <= 60; ++code) {
            for (CIBaseClassImpl* o = x.FirstObject(code); o != nullptr; o = o->m_nextInClass) {
                if (o != object && o->Mark() != 0) doomed.push_back(o);
            }
        }
        if (!doomed.empty()) {
            ObjectHandle* self = object->Handle();
            ++self->refs;
            DestroyAll(doomed, [](CIBaseClassImpl* o) { o->Destroy(0); });
            const bool gone = self->object == nullptr;
            if (--self->refs == 0 && gone) delete self;
            if (gone) return;
        }
        object->SetMark(0);
    }
    object->Destroy(0);
}

void CCoreClassSupport::Collect(CInterpretor& x) {
    std::vector<CIBaseClassImpl*> candidates;
    for (uint32_t code = 0; code <= 60; ++code) {
        for (CIBaseClassImpl* o = x.FirstObject(code); o != nullptr; o = o->m_nextInClass) {
            if (o != &x && !o->IsKeptAlive()) candidates.push_back(o);
        }
    }
    // Objects nobody refers to go without the cascade of Delete.
    DestroyAll(candidates, [](CIBaseClassImpl* o) { o->Destroy(0); });
}

}  // namespace kestrel
