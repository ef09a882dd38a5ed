namespace { [[maybe_unused]] int serverPlaceholder = 0; }
