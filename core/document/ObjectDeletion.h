#pragma once

// Deleting objects of the model together with the parts cut from them (core/document/Document.cpp).

#include <vector>

class CModelObject;
class GFdoc;

// Deletes the document's model objects in the list in one pass, with the parts cut from them
// (which leave the selection and their groups first; a group left with one member dissolves),
// and fits the model's box, centre and shading to the objects that are left.
void deleteObjectsWithParts(GFdoc& doc, const std::vector<CModelObject*>& objects);
