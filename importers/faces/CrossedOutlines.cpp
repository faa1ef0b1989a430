/*
 * Tallies faces by object as they are noted and turns the tally into the text of one message box.
 * Both note overloads go through place, which finds or makes the object's entry in objects_ and
 * hands back its index for the count. The two maps hold indices into that vector, so entries are
 * only appended and the report keeps the order of first noting.
 */
#include "importers/faces/CrossedOutlines.h"

#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "core/model/ObjectNames.h"
#include "platform/Strings.h"

namespace {
constexpr int kCrossedOutlineString = 680;          // "%d" faces, "%s" the object
constexpr int kCrossedOutlineOneString = 750;       // the same for one face
constexpr int kMoreCrossedOutlinesString = 681;     // "%d" more objects
constexpr int kMoreCrossedOutlinesOneString = 751;  // the same for one more object
constexpr int kRoughCutString = 1115;               // some were cut as well as they could be
constexpr std::size_t kNamedCrossedObjects = 10;
} // namespace

std::size_t CrossedOutlines::place(const std::string& name, const CModelObject* object, bool rough)
{
    rough_ = rough_ || rough;
    const std::size_t next = objects_.size();
    // An index equal to the old size means the key is new: with three entries, a new key gets 3
    // and is appended, while noting it again finds 3 against a size of 4 and adds nothing.
    const std::size_t at = object ? objectPlace_.try_emplace(object, next).first->second : place_.try_emplace(name, next).first->second;
    if (at == next)
        objects_.push_back({name, object, 0});
    return at;
}

void CrossedOutlines::note(const std::string& object, bool rough)
{
    ++objects_[place(object, nullptr, rough)].faces;
}

void CrossedOutlines::note(const CModelObject* object, bool rough)
{
    ++objects_[place({}, object, rough)].faces;
}

void CrossedOutlines::report(const std::vector<CModelObject*>& objects) const
{
    if (objects_.empty())
        return;
    // The names the objects noted as model objects are listed by (those without faces are left
    // out of the model before they are named).
    std::unordered_map<const CModelObject*, std::string> listed;
    // Every object with faces goes into the list, not just the noted ones, and kept and names stay
    // parallel so that names[i] belongs to kept[i].
    if (!objectPlace_.empty()) {
        std::vector<const CModelObject*> kept;
        std::vector<std::string> names;
        for (const CModelObject* object : objects)
            if (!object->faces.empty()) {
                kept.push_back(object);
                names.push_back(object->name);
            }
        listObjectNames(names);
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (objectPlace_.count(kept[i]))
                listed[kept[i]] = std::move(names[i]);
    }
    std::string text;
    for (std::size_t i = 0; i < objects_.size() && i < kNamedCrossedObjects; ++i) {
        if (!text.empty())
            text += "\n";
        const Noted& noted = objects_[i];
        // A noted object not in `listed` falls back to its own name, read through the stored
        // pointer, so noted objects must outlive this call.
        const auto name = noted.object ? listed.find(noted.object) : listed.end();
        text += formatString(noted.faces == 1 ? kCrossedOutlineOneString : kCrossedOutlineString,
                             {static_cast<unsigned long long>(noted.faces),
                              name != listed.end() ? name->second : noted.object ? noted.object->name : noted.name});
    }
    // With 12 objects noted, ten get a line each and this line counts the other 2.
    if (objects_.size() > kNamedCrossedObjects) {
        const std::size_t more = objects_.size() - kNamedCrossedObjects;
        text += "\n" + formatString(more == 1 ? kMoreCrossedOutlinesOneString : kMoreCrossedOutlinesString,
                                     {static_cast<unsigned long long>(more)});
    }
    if (rough_)
        text += "\n" + loadString(kRoughCutString);
    coreUi().message(kCrossedOutlineString, text, MsgButtons::Ok, MsgIcon::Warning);
}
