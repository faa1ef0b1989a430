#pragma once

class GFdoc;
class QWidget;

// "Print to PDF" (command 32955): asks for a name (proposed: the document's file name; ".pdf"
// appended unless the name ends in it) and writes every used sheet as one PDF page. String 203
// when the file cannot be written. Nothing without a pattern or when the dialog is cancelled.
void printToPdfCommand(QWidget* parent, GFdoc* doc);
