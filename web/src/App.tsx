import { product } from "./product";

export function App() {
  return (
    <main>
      <h1>{product.name}</h1>
      <p data-testid="version">{product.version}</p>
    </main>
  );
}
