#include "app/PasswordStore.h"

#include "primitives/OpenedLibrary.h"

#include <libsecret/secret.h>

#include <atomic>

namespace
{
// The secret store's library, opened when the first request is made (on the store's own
// thread) instead of being loaded with the program at every start. Its functions are null
// when the library cannot be opened: every request then fails as the store itself fails.
struct SecretLibrary
{
    SecretLibrary()
    {
        if (! (library.find (lookup, "secret_password_lookup_sync") && library.find (store, "secret_password_store_sync")
               && library.find (clear, "secret_password_clear_sync") && library.find (freePassword, "secret_password_free")
               && library.find (freeError, "g_error_free")))
            lookup = nullptr;
    }

    bool isOpen() const { return lookup != nullptr; }

    OpenedLibrary library { "libsecret-1.so.0" };
    decltype (&secret_password_lookup_sync) lookup = nullptr;
    decltype (&secret_password_store_sync) store = nullptr;
    decltype (&secret_password_clear_sync) clear = nullptr;
    decltype (&secret_password_free) freePassword = nullptr;
    decltype (&g_error_free) freeError = nullptr;
};

const SecretLibrary& secretLibrary()
{
    static const SecretLibrary library;
    return library;
}

const SecretSchema* veltranaSchema()
{
    static const SecretSchema schema {
        "org.veltrana.Password", SECRET_SCHEMA_NONE,
        { { "application", SECRET_SCHEMA_ATTRIBUTE_STRING }, { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
          { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
    };
    return &schema;
}

class DesktopPasswordStore : public PasswordStore
{
public:
    DesktopPasswordStore() : alive (std::make_shared<std::atomic<bool>> (true)) {}

    ~DesktopPasswordStore() override
    {
        alive->store (false);
        // A request under way finishes; those not yet started are dropped.
        pool.removeAllJobs (true, -1);
    }

    void storePassword (const juce::String& account, const juce::String& password,
                        std::function<void (bool)> done) override
    {
        pool.addJob ([account, password, done = std::move (done), alive = alive]
        {
            const auto& library = secretLibrary();
            GError* error = nullptr;
            gboolean ok = FALSE;
            if (! library.isOpen())
            {
                // No secret store: nothing is stored.
            }
            else if (password.isEmpty())
            {
                library.clear (veltranaSchema(), nullptr, &error, "application", passwordStoreApplication,
                               "account", account.toRawUTF8(), nullptr);
                ok = error == nullptr;
            }
            else
            {
                ok = library.store (veltranaSchema(), SECRET_COLLECTION_DEFAULT,
                                    ("Veltrana3 sign-in: " + account).toRawUTF8(), password.toRawUTF8(),
                                    nullptr, &error, "application", passwordStoreApplication,
                                    "account", account.toRawUTF8(), nullptr);
            }
            if (error != nullptr)
                library.freeError (error);
            answer (alive, [done, stored = ok != FALSE] { if (done) done (stored); });
        });
    }

    void lookUpPassword (const juce::String& account, std::function<void (std::optional<juce::String>)> done) override
    {
        pool.addJob ([account, done = std::move (done), alive = alive]
        {
            const auto& library = secretLibrary();
            GError* error = nullptr;
            gchar* found = library.isOpen() ? library.lookup (veltranaSchema(), nullptr, &error, "application",
                                                              passwordStoreApplication, "account", account.toRawUTF8(), nullptr)
                                            : nullptr;
            std::optional<juce::String> result;
            if (found != nullptr)
            {
                result = juce::String::fromUTF8 (found);
                library.freePassword (found);
            }
            if (error != nullptr)
                library.freeError (error);
            answer (alive, [done, result] { if (done) done (result); });
        });
    }

private:
    static void answer (const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> call)
    {
        juce::MessageManager::callAsync ([alive, call = std::move (call)]
        {
            if (alive->load())
                call();
        });
    }

    std::shared_ptr<std::atomic<bool>> alive;
    juce::ThreadPool pool { 1 };
};
} // namespace

std::unique_ptr<PasswordStore> createDesktopPasswordStore()
{
    return std::make_unique<DesktopPasswordStore>();
}
