#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class CModelObject;

// The objects that hold faces whose outline crosses itself, for one warning after a file is read.
class CrossedOutlines {
public:
    // `rough`: the face could not be cut into what its outline goes round (as triangulatePolygon
    // tells).
    void note(const std::string& object, bool rough = false);
    // The same for a model object, named in the warning as the object list will name it.
    void note(const CModelObject* object, bool rough = false);
    // Names the objects noted (the first few), when there are any; the objects noted as model
    // objects by their place among `objects` that hold faces.
    void report(const std::vector<CModelObject*>& objects = {}) const;

private:
    struct Noted {
        std::string name;
        const CModelObject* object = nullptr;
        std::size_t faces = 0;
    };
    std::size_t place(const std::string& name, const CModelObject* object, bool rough);
    std::vector<Noted> objects_; // in the order first noted
    std::unordered_map<std::string, std::size_t> place_;
    std::unordered_map<const CModelObject*, std::size_t> objectPlace_;
    bool rough_ = false;
};
