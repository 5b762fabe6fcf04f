#pragma once
// What a reader of a file format gives back instead of reporting: the model, or none and the message
// that says why. The caller decides what a failure means: a console program prints it through the
// reporter and ends, a window shows it, a fuzz target checks it.
#include <memory>
#include <string>
#include <vector>

template <class Model> struct ReadOutcome {
    std::unique_ptr<Model> model;
    // The reader's messages in the order a console program prints them. Without a model the last one
    // says why there is none; a model may come with messages too (an object file of the older layout,
    // a library whose members define a name twice).
    std::vector<std::string> messages;
    // The last message is one after which a console program does not go on: the file names a string
    // that its string table does not hold.
    bool fatal = false;

    explicit operator bool() const { return model != nullptr; }

    // The message that ends a read without a model.
    ReadOutcome& fail(std::string message, bool endsRun = false) {
        model.reset();
        messages.push_back(std::move(message));
        fatal = endsRun;
        return *this;
    }
    // The messages of a reader this one called, taken in order.
    void take(std::vector<std::string>& more) {
        for (std::string& message : more)
            messages.push_back(std::move(message));
        more.clear();
    }
    // Why there is no model, or an empty text when there is one.
    std::string failure() const { return model || messages.empty() ? std::string() : messages.back(); }
};
