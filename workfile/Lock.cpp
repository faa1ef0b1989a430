/*
 * Makes and checks the lock digests, asks for the password and writes locked copies. A typed
 * password goes from the installed prompt, or from the built-in loop, to lockPasswordMatches,
 * which rebuilds the digest and compares it with the stored one. The digest includes
 * doc.lockState, so the check has to come before releaseLock resets that state. Unlocking is left
 * to the caller of askLockRelease.
 */
#include "workfile/Lock.h"

#include <string>

#include "core/document/Document.h"
#include "core/hooks/CoreUi.h"
#include "core/model/Model.h"
#include "platform/Strings.h"
#include "platform/TextEncoding.h"
#include "workfile/Md5.h"
#include "workfile/ZdkWriter.h"

namespace {

LockReleasePrompt& installedPrompt()
{
    static LockReleasePrompt prompt;
    return prompt;
}

// The prompt used when the program installed no dialog.
LockReleaseResult askThroughCoreUi(GFdoc& doc, int mode)
{
    for (;;) {
        std::string password;
        if (!coreUi().askPassword(loadControlText(184, -1, "Enter the password to unlock"), password))
            return LockReleaseResult::Cancelled;
        // An empty answer is handled before the comparison, so it is not tried as a password.
        if (password.empty())
            return LockReleaseResult::ViewOnly;
        if (lockPasswordMatches(doc, mode, password))
            return LockReleaseResult::Unlocked;
        showMessage(179, MsgButtons::Ok);
    }
}

} // namespace

std::string lockPasswordBytes(std::string_view password)
{
    if (auto bytes = utf8ToCodePage(password, kSystemCodePage, true))
        return *bytes;
    return std::string(password);
}

// With password "abc" and state 2 the hashed text is "abc2", so the same password gives another
// digest in state 1.
std::string lockPasswordDigest(std::string_view password, int lockState)
{
    return md5Hex(lockPasswordBytes(password) + std::to_string(lockState));
}

std::string modelLockDigest(const CModel& model, std::string_view text, int number)
{
    // The count comes from the model as it is now: 6 faces and 12 edges with text "abc" and number
    // 2 hash "18abc2". Adding or removing a face or edge before the check changes the digest.
    long long count = 0;
    for (const CModelObject* object : model.objects)
        count += static_cast<long long>(object->faces.size()) + static_cast<long long>(object->edges.size());
    return md5Hex(std::to_string(count) + lockPasswordBytes(text) + std::to_string(number));
}

bool digestsEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool lockPasswordMatches(const GFdoc& doc, int mode, std::string_view password)
{
    // The limit is 64 bytes, as UTF-8 needs at most four bytes for each of the 16 characters.
    if (password.size() > 4 * size_t(kMaxLockPasswordLength))
        return false;
    std::string digest;
    if (mode == kLockReleaseModeModel) {
        if (!doc.model)
            return false;
        digest = modelLockDigest(*doc.model, password, doc.lockState);
    } else {
        digest = lockPasswordDigest(password, doc.lockState);
    }
    return digestsEqual(digest, doc.lockDigest);
}

LockReleasePrompt setLockReleasePrompt(LockReleasePrompt prompt)
{
    LockReleasePrompt previous = std::move(installedPrompt());
    installedPrompt() = std::move(prompt);
    return previous;
}

LockReleaseResult askLockRelease(GFdoc& doc, int mode)
{
    if (installedPrompt())
        return installedPrompt()(doc, mode);
    return askThroughCoreUi(doc, mode);
}

void releaseLock(GFdoc& doc)
{
    doc.lockState = kLockNone;
    doc.lockPassword.clear();
}

int exportReadOnlyCopy(GFdoc& doc, const std::filesystem::path& path, const ReadOnlyExportChoice& choice)
{
    const int savedState = doc.lockState;
    const bool savedHasPassword = doc.lockHasPassword;
    const bool savedShowsAuthor = doc.lockShowsAuthor;
    const std::string savedPassword = doc.lockPassword;

    // The lock fields are set on the open document just for the write and put back below, whatever
    // the writer returns.
    doc.lockState = choice.allowTextureChanges ? kLockTextureChangesAllowed : kLockFull;
    doc.lockHasPassword = choice.withPassword;
    doc.lockPassword = choice.withPassword ? choice.password : std::string();
    doc.lockShowsAuthor = choice.showAuthor;

    ZdkWriter writer(doc, path);
    const int result = writer.write();

    doc.lockState = savedState;
    doc.lockHasPassword = savedHasPassword;
    doc.lockShowsAuthor = savedShowsAuthor;
    doc.lockPassword = savedPassword;
    return result;
}
