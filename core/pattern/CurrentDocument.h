#pragma once

// What the pattern's passes read of the current document (the document room defines these from
// g_pGFdoc): both null while no document is current.

struct DocumentSettings;
class CModel;

DocumentSettings* currentDocumentSettings();
CModel* currentDocumentModel();
