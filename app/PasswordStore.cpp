#include "app/PasswordStore.h"

#include <libsecret/secret.h>

#include <atomic>

namespace
{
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
            GError* error = nullptr;
            gboolean ok = FALSE;
            if (password.isEmpty())
            {
                secret_password_clear_sync (veltranaSchema(), nullptr, &error, "application", passwordStoreApplication,
                                            "account", account.toRawUTF8(), nullptr);
                ok = error == nullptr;
            }
            else
            {
                ok = secret_password_store_sync (veltranaSchema(), SECRET_COLLECTION_DEFAULT,
                                                 ("Veltrana3 sign-in: " + account).toRawUTF8(), password.toRawUTF8(),
                                                 nullptr, &error, "application", passwordStoreApplication,
                                                 "account", account.toRawUTF8(), nullptr);
            }
            if (error != nullptr)
                g_error_free (error);
            answer (alive, [done, stored = ok != FALSE] { if (done) done (stored); });
        });
    }

    void lookUpPassword (const juce::String& account, std::function<void (std::optional<juce::String>)> done) override
    {
        pool.addJob ([account, done = std::move (done), alive = alive]
        {
            GError* error = nullptr;
            gchar* found = secret_password_lookup_sync (veltranaSchema(), nullptr, &error, "application",
                                                        passwordStoreApplication, "account", account.toRawUTF8(), nullptr);
            std::optional<juce::String> result;
            if (found != nullptr)
            {
                result = juce::String::fromUTF8 (found);
                secret_password_free (found);
            }
            if (error != nullptr)
                g_error_free (error);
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
